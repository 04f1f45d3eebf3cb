/*
 * Keeps a tree of keys and their values in two SQLite tables, reached through one process-wide
 * connection and a fixed set of prepared statements. Opening checks the file, creates the tables
 * in an empty database, prepares the statements and adds missing root rows; a file that is no
 * registry is renamed away and a new one started. The other operations mostly bind a key's row id
 * and an upper-cased name, step a statement and turn SQLite's result into a system error code.
 * Changes made of several statements open no transaction themselves, so a caller that needs them
 * whole puts them between begin and commit.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/error.h"
#include "platform/wide_string.h"

static_assert(std::endian::native == std::endian::little,
              "names and REG_SZ data are kept as UTF-16LE bytes");

namespace {

// How long a call waits for another process that holds the write lock.
constexpr int busyTimeoutMs = 5000;

// The values index both statementText and statements, so a new entry must take the same position
// here and in the text table, before StatementCount.
enum StatementId {
    KeyExists,
    FindChild,
    AddChild,
    ParentOf,
    TouchKey,
    DeleteTreeValues,
    DeleteTreeKeys,
    ReadValue,
    WriteValue,
    DeleteValue,
    EnumKey,
    EnumValue,
    Begin,
    Commit,
    Rollback,
    Checkpoint,
    StatementCount
};

// Every statement takes its names and data as bound parameters.
const char* const statementText[StatementCount] = {
    "SELECT 1 FROM regkeys WHERE id = ?1",
    "SELECT id FROM regkeys WHERE parent = ?1 AND folded = ?2",
    "INSERT INTO regkeys(parent, name, folded, written) VALUES (?1, ?2, ?3, ?4)",
    "SELECT parent FROM regkeys WHERE id = ?1",
    "UPDATE regkeys SET written = ?2 WHERE id = ?1",
    "DELETE FROM regvalues WHERE key IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM regkeys k JOIN tree ON k.parent = tree.id) SELECT id FROM tree)",
    "DELETE FROM regkeys WHERE id IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM regkeys k JOIN tree ON k.parent = tree.id) SELECT id FROM tree)",
    "SELECT type, data FROM regvalues WHERE key = ?1 AND folded = ?2",
    "INSERT INTO regvalues(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM regvalues WHERE key = ?1 AND folded = ?2",
    "SELECT name, written FROM regkeys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT name, type, data FROM regvalues WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "PRAGMA wal_checkpoint(PASSIVE)",
};

// AUTOINCREMENT never gives out the id of a deleted row again, so an id still held for a deleted
// key cannot come to mean another key, and order by id is order of creation. Uniqueness goes by
// the folded name: "Color" and "COLOR" cannot both exist under one key.
const char* const schemaText =
    "CREATE TABLE regkeys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER, "
    "name BLOB NOT NULL, folded BLOB NOT NULL, written INTEGER NOT NULL DEFAULT 0, "
    "UNIQUE(parent, folded));"
    "CREATE TABLE regvalues(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, "
    "name BLOB NOT NULL, folded BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
    "UNIQUE(key, folded));";

// The hives are rows without a parent (so they never meet in the unique index).
const char* const hivesText = "INSERT OR IGNORE INTO regkeys(id, parent, name, folded) VALUES "
                              "(1, NULL, x'', x''), (2, NULL, x'', x'')";

// Null while closed. It is opened with SQLITE_OPEN_NOMUTEX, so SQLite does not serialize its use:
// two threads must not be in these functions at the same time.
sqlite3* connection = nullptr;
sqlite3_stmt* statements[StatementCount] = {};

// A prepared statement in use: reset and unbound when the scope ends.
class Use {
  public:
    explicit Use(StatementId id) : stmt_(statements[id]) {}
    // The reset ends the read or write that a step may have left open and makes the shared
    // statement ready for its next use; clearing the bindings drops the copies of names and data.
    ~Use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator*() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_;
};

// The connection reports extended codes, which keep the primary code in the low byte.
// SQLITE_IOERR_READ is 266 (0x10A); the mask leaves 10, SQLITE_IOERR, and so ERROR_CANTWRITE.
DWORD errorFromSqlite(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_BADDB;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_TIMEOUT;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return ERROR_INVALID_PARAMETER;
    case SQLITE_IOERR:
        return ERROR_CANTWRITE;
    default:
        return ERROR_CANTREAD;
    }
}

bool isCorruption(int rc) {
    return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
}

uint64_t fileTimeNow() {
    using namespace std::chrono;
    auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // FILETIME counts steps of 100 nanoseconds from 1601, hence the division and the added
    // distance from 1601 to 1970. One second after the start of 1970 becomes 10000000 +
    // 116444736000000000.
    return static_cast<uint64_t>(since1970 / 100) + 116444736000000000ull;
}

void bindBytes(sqlite3_stmt* stmt, int index, const void* bytes, uint64_t size) {
    // A null pointer would bind NULL; an empty name or value is a zero-length blob.
    if (size == 0) {
        sqlite3_bind_zeroblob(stmt, index, 0);
    } else {
        // SQLITE_TRANSIENT makes SQLite copy the bytes now. bindFolded relies on it: its
        // upper-cased string is gone before the statement is stepped.
        sqlite3_bind_blob64(stmt, index, bytes, size, SQLITE_TRANSIENT);
    }
}

void bindName(sqlite3_stmt* stmt, int index, std::u16string_view name) {
    bindBytes(stmt, index, name.data(), name.size() * sizeof(char16_t));
}

// Lookups and the unique indexes use this form, while the name column keeps the spelling given.
// Stored rows were folded by the same function, so a change in how it folds would make names it
// treats differently impossible to find.
void bindFolded(sqlite3_stmt* stmt, int index, std::u16string_view name) {
    std::u16string folded = wideUpper(name);
    bindName(stmt, index, folded);
}

std::u16string columnName(sqlite3_stmt* stmt, int column) {
    const void* bytes = sqlite3_column_blob(stmt, column);
    int size = sqlite3_column_bytes(stmt, column);
    std::u16string name;
    if (bytes != nullptr && size > 0) {
        // Whole characters only: 7 bytes would give 3 characters. The copy is needed because the
        // column's memory is valid only until the statement is stepped or reset.
        name.resize(static_cast<size_t>(size) / sizeof(char16_t));
        std::memcpy(name.data(), bytes, name.size() * sizeof(char16_t));
    }
    return name;
}

// Hands a value's data column to the caller's buffer under the rule of registryStoreReadValue.
DWORD copyData(sqlite3_stmt* stmt, int column, BYTE* data, DWORD capacity, DWORD* size) {
    const void* bytes = sqlite3_column_blob(stmt, column);
    int length = sqlite3_column_bytes(stmt, column);
    // The size is reported before the buffer is looked at. For a value of 10 bytes, null data
    // gives success with size 10, and a capacity of 4 gives ERROR_MORE_DATA with size 10 and
    // nothing copied.
    DWORD needed = length > 0 ? static_cast<DWORD>(length) : 0;
    *size = needed;
    if (data == nullptr) return ERROR_SUCCESS;
    if (needed > capacity) return ERROR_MORE_DATA;
    if (needed > 0 && bytes != nullptr) std::memcpy(data, bytes, needed);
    return ERROR_SUCCESS;
}

// For statements whose rows do not matter: a row and the end both count as success. An UPDATE or
// DELETE that matches nothing is a success too.
DWORD stepDone(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : errorFromSqlite(rc);
}

DWORD touchKey(int64_t key) {
    Use use(TouchKey);
    sqlite3_bind_int64(*use, 1, key);
    sqlite3_bind_int64(*use, 2, static_cast<int64_t>(fileTimeNow()));
    return stepDone(*use);
}

// Statements go before the connection they belong to. Finalizing null does nothing, so this also
// cleans up after an open that stopped halfway, and a second call is harmless.
void closeConnection() {
    for (sqlite3_stmt*& stmt : statements) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    if (connection != nullptr) sqlite3_close_v2(connection);
    connection = nullptr;
}

enum class OpenResult { Ok, Corrupt, Failed };

// Runs one statement of constant text and answers its first column as text ("" when none).
int queryText(const char* sql, std::string* text) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(connection, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(stmt);
    text->clear();
    if (rc == SQLITE_ROW) {
        // The text belongs to the statement and must be copied before sqlite3_finalize. A row and
        // the end both become SQLITE_OK, leaving callers one code to test.
        const unsigned char* value = sqlite3_column_text(stmt, 0);
        if (value != nullptr) *text = reinterpret_cast<const char*>(value);
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

OpenResult outcome(int rc, DWORD* error) {
    *error = errorFromSqlite(rc);
    // Called for failures only, so it never answers Ok. The difference decides the fate of the
    // file: Corrupt gets it moved aside, while Failed, as for a busy or unreadable file, leaves it
    // in place.
    return isCorruption(rc) ? OpenResult::Corrupt : OpenResult::Failed;
}

// One attempt at opening; when it does not answer Ok, the caller must run closeConnection. The
// order matters: the file is checked before anything is changed in it, the tables must exist
// before statements on them can be prepared, and the test for the root rows uses those statements.
OpenResult tryOpen(const std::string& path, DWORD* error) {
    int rc =
        sqlite3_open_v2(path.c_str(), &connection,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return outcome(rc, error);
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, busyTimeoutMs);

    std::string text;
    // sqlite3_open_v2 does not judge the content, so a file that is no database shows up here,
    // normally as SQLITE_NOTADB. A sound file answers "ok", a damaged one a description of the
    // damage.
    rc = queryText("PRAGMA quick_check", &text);
    if (rc != SQLITE_OK) return outcome(rc, error);
    if (text != "ok") {
        *error = ERROR_BADDB;
        return OpenResult::Corrupt;
    }
    // With a write-ahead log, readers in other processes can go on while one process writes. It is
    // also the source of the "-wal" and "-shm" files that moveAside has to deal with.
    rc = queryText("PRAGMA journal_mode=WAL", &text);
    if (rc != SQLITE_OK) return outcome(rc, error);
    // Commits survive a crash of the program; RegFlushKey makes them survive a power cut.
    rc = queryText("PRAGMA synchronous=NORMAL", &text);
    if (rc != SQLITE_OK) return outcome(rc, error);

    // Ours has exactly our two tables; a database holding anything else is not a registry.
    rc = queryText("SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                   "('regkeys', 'regvalues')) || ' ' || (SELECT count(*) FROM sqlite_master "
                   "WHERE type = 'table' AND name NOT IN ('regkeys', 'regvalues', "
                   "'sqlite_sequence'))",
                   &text);
    if (rc != SQLITE_OK) return outcome(rc, error);
    // The text is the count of our tables, a space and the count of others. "0 0" is an empty
    // database to fill and "2 0" a registry; "1 0" or "2 1" is taken as Corrupt. sqlite_sequence
    // is not counted because AUTOINCREMENT creates it.
    if (text == "0 0") {
        // IMMEDIATE takes the write lock at once, so no other process can create the tables
        // between the second count and the schema.
        rc = sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            // Another process may have made the tables since the count.
            rc = queryText("SELECT count(*) FROM sqlite_master WHERE name = 'regkeys'", &text);
            if (rc == SQLITE_OK && text == "0")
                rc = sqlite3_exec(connection, schemaText, nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) return outcome(rc, error);
    } else if (text != "2 0") {
        *error = ERROR_BADDB;
        return OpenResult::Corrupt;
    }

    for (int i = 0; i < StatementCount; ++i) {
        rc = sqlite3_prepare_v3(connection, statementText[i], -1, SQLITE_PREPARE_PERSISTENT,
                                &statements[i], nullptr);
        if (rc != SQLITE_OK) {
            // Tables of our names but not of our making.
            *error = ERROR_BADDB;
            // A missing column makes the prepare fail with plain SQLITE_ERROR, which here means a
            // foreign layout. Other codes, such as one for lack of memory, say nothing about the
            // layout and must not get the file moved.
            return (rc & 0xFF) == SQLITE_ERROR || isCorruption(rc) ? OpenResult::Corrupt
                                                                   : OpenResult::Failed;
        }
    }
    // Tested first so that an ordinary open writes no rows. The ids written out in hivesText must
    // agree with these two constants; OR IGNORE leaves a root that already exists untouched.
    if (registryStoreKeyExists(registryCurrentUserId) != ERROR_SUCCESS ||
        registryStoreKeyExists(registryLocalMachineId) != ERROR_SUCCESS) {
        rc = sqlite3_exec(connection, hivesText, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return outcome(rc, error);
    }
    *error = ERROR_SUCCESS;
    return OpenResult::Ok;
}

// rename() that never replaces an existing file: false with errno EEXIST when target exists.
bool renameNoReplace(const std::string& from, const std::string& to) {
    // The flag makes the test for the target and the rename a single step, so a file created in
    // between is not overwritten. EINVAL and ENOSYS mean the flag or the call is not supported;
    // other errors, EEXIST among them, are final.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a hard link fails on an existing name just the same.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

bool pathExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link also counts as a name in use.
    return lstat(path.c_str(), &st) == 0;
}

// Moves the database and its write-ahead log to the first free "<path>.corrupt-N". The shared
// memory index is rebuilt from the files and is simply removed.
bool moveAside(const std::string& path, std::string* kept) {
    for (int n = 1; n < 100000; ++n) {
        std::string target = path + ".corrupt-" + std::to_string(n);
        // SQLite looks for a log under the database's name plus "-wal", so the pair must share one
        // number. If either "x.corrupt-1" or "x.corrupt-1-wal" exists, the next try is 2.
        if (pathExists(target + "-wal")) continue;
        if (!renameNoReplace(path, target)) {
            if (errno == EEXIST) continue;
            // A missing database file is no obstacle: the log and index it left behind still have
            // to go.
            if (errno != ENOENT) return false;
        }
        if (pathExists(path + "-wal") && !renameNoReplace(path + "-wal", target + "-wal")) {
            // A log that cannot be moved is deleted, since it must not lie beside the new
            // database, to which it does not belong.
            unlink((path + "-wal").c_str());
        }
        unlink((path + "-shm").c_str());
        *kept = target;
        return true;
    }
    return false;
}

} // namespace

// The current database is closed first, so a failed open leaves none open rather than the former
// one.
bool registryStoreOpen(const std::string& hostPath, DWORD* error) {
    registryStoreClose();
    *error = ERROR_CANTOPEN;
    if (hostPath.empty()) return false;

    // Opening, checking and moving a damaged file aside happen under a lock on the folder, so
    // that two processes starting together never both judge and move the same file.
    size_t slash = hostPath.rfind('/');
    // "registry.db" gives ".", "/data/registry.db" gives "/data", and "/registry.db" gives an
    // empty string, which the next line turns into "/".
    std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash);
    if (folder.empty()) folder = "/";
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        *error = errorFromErrno(errno);
        return false;
    }
    // A signal can interrupt the wait for the lock; only in that case is it asked for again.
    while (flock(folderFd, LOCK_EX) != 0 && errno == EINTR) {
    }

    OpenResult result = tryOpen(hostPath, error);
    if (result == OpenResult::Corrupt) {
        // The connection must let go of the files before they are renamed, and the second tryOpen
        // starts from null handles.
        closeConnection();
        std::string kept;
        if (moveAside(hostPath, &kept)) {
            std::fprintf(stderr,
                         "registry: %s could not be read as a registry database; kept it as %s "
                         "and started a new one\n",
                         hostPath.c_str(), kept.c_str());
            // This second result is final: if the new file also comes back Corrupt, it is not
            // moved and the open fails.
            result = tryOpen(hostPath, error);
        } else {
            std::fprintf(stderr, "registry: %s is damaged and could not be moved aside: %s\n",
                         hostPath.c_str(), std::strerror(errno));
            result = OpenResult::Failed;
        }
    }
    if (result != OpenResult::Ok) {
        closeConnection();
        if (*error == ERROR_SUCCESS) *error = ERROR_BADDB;
    }
    flock(folderFd, LOCK_UN);
    close(folderFd);
    return result == OpenResult::Ok;
}

void registryStoreClose() {
    closeConnection();
}

bool registryStoreIsOpen() {
    return connection != nullptr;
}

// Takes the write lock at once, waiting up to busyTimeoutMs for another process and then giving
// ERROR_TIMEOUT. What is read after this stays true until the commit. Transactions do not nest: a
// begin inside another one fails.
DWORD registryStoreBegin() {
    Use use(Begin);
    return stepDone(*use);
}

DWORD registryStoreCommit() {
    Use use(Commit);
    DWORD result = stepDone(*use);
    // A failed commit can leave the transaction open, which would keep the write lock and make the
    // next begin fail.
    if (result != ERROR_SUCCESS) registryStoreRollback();
    return result;
}

void registryStoreRollback() {
    // Autocommit is on when no transaction is open. SQLite ends one by itself on some errors, such
    // as a full disk, so a caller may roll back after a failure without knowing whether that
    // happened.
    if (sqlite3_get_autocommit(connection)) return;
    Use use(Rollback);
    sqlite3_step(*use);
}

// Under synchronous=NORMAL a commit may sit in the log without being synced; the checkpoint syncs
// the log and copies it into the database. PASSIVE does as much as it can without waiting for
// other users.
DWORD registryStoreFlush() {
    Use use(Checkpoint);
    int rc = sqlite3_step(*use);
    // Another process in the middle of a write only means the checkpoint stops short.
    return rc == SQLITE_ROW || rc == SQLITE_DONE || (rc & 0xFF) == SQLITE_BUSY
               ? ERROR_SUCCESS
               : errorFromSqlite(rc);
}

DWORD registryStoreKeyExists(int64_t key) {
    Use use(KeyExists);
    sqlite3_bind_int64(*use, 1, key);
    int rc = sqlite3_step(*use);
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    // The caller holds an id that once came from a row, so no row means the key was deleted, not
    // that a name is unknown.
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : errorFromSqlite(rc);
}

// Looks among direct children only and compares the name as a whole, so a path with several parts
// must be split before the call. *child is set only on success.
DWORD registryStoreFindChild(int64_t parent, std::u16string_view name, int64_t* child) {
    Use use(FindChild);
    sqlite3_bind_int64(*use, 1, parent);
    bindFolded(*use, 2, name);
    int rc = sqlite3_step(*use);
    if (rc == SQLITE_ROW) {
        *child = sqlite3_column_int64(*use, 0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : errorFromSqlite(rc);
}

// A name already present under the parent, in whatever case, violates the unique index and comes
// back as ERROR_CANTREAD. Callers should look with registryStoreFindChild first, inside the same
// transaction.
DWORD registryStoreAddChild(int64_t parent, std::u16string_view name, int64_t* child) {
    {
        Use use(AddChild);
        sqlite3_bind_int64(*use, 1, parent);
        bindName(*use, 2, name);
        bindFolded(*use, 3, name);
        sqlite3_bind_int64(*use, 4, static_cast<int64_t>(fileTimeNow()));
        DWORD result = stepDone(*use);
        if (result != ERROR_SUCCESS) return result;
        *child = sqlite3_last_insert_rowid(connection);
    }
    return touchKey(parent);
}

DWORD registryStoreDeleteTree(int64_t key) {
    int64_t parent = 0;
    {
        // The parent must be read while the row still exists. The inner scope resets the statement
        // before the deletes begin.
        Use use(ParentOf);
        sqlite3_bind_int64(*use, 1, key);
        int rc = sqlite3_step(*use);
        if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW) return errorFromSqlite(rc);
        // A root row has a NULL parent, which reads as 0. No row has that id, so the touchKey at
        // the end changes nothing and still succeeds.
        parent = sqlite3_column_int64(*use, 0);
    }
    // Values go first because both statements find the tree by walking regkeys. For A holding B
    // holding C the walk collects all three; with the keys already deleted it would find only A,
    // and the values of B and C would stay behind.
    for (StatementId id : {DeleteTreeValues, DeleteTreeKeys}) {
        Use use(id);
        sqlite3_bind_int64(*use, 1, key);
        DWORD result = stepDone(*use);
        if (result != ERROR_SUCCESS) return result;
    }
    return touchKey(parent);
}

DWORD registryStoreReadValue(int64_t key, std::u16string_view name, DWORD* type, BYTE* data,
                             DWORD capacity, DWORD* size) {
    Use use(ReadValue);
    sqlite3_bind_int64(*use, 1, key);
    bindFolded(*use, 2, name);
    int rc = sqlite3_step(*use);
    // Here type and size stay as they were, whereas a buffer that is too small still gets both.
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return errorFromSqlite(rc);
    *type = static_cast<DWORD>(sqlite3_column_int64(*use, 0));
    return copyData(*use, 1, data, capacity, size);
}

DWORD registryStoreWriteValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data,
                              DWORD size) {
    {
        // Writing an existing name replaces type and data but keeps the row, and with it the place
        // in the enumeration and the first spelling: setting "color" after "Color" updates
        // "Color". The tables do not tie a value to an existing key, so that test is up to the
        // caller.
        Use use(WriteValue);
        sqlite3_bind_int64(*use, 1, key);
        bindName(*use, 2, name);
        bindFolded(*use, 3, name);
        sqlite3_bind_int64(*use, 4, type);
        bindBytes(*use, 5, data, size);
        DWORD result = stepDone(*use);
        if (result != ERROR_SUCCESS) return result;
    }
    return touchKey(key);
}

DWORD registryStoreDeleteValue(int64_t key, std::u16string_view name) {
    {
        Use use(DeleteValue);
        sqlite3_bind_int64(*use, 1, key);
        bindFolded(*use, 2, name);
        DWORD result = stepDone(*use);
        if (result != ERROR_SUCCESS) return result;
        // A DELETE that matches nothing is no error to SQLite; only the change count shows it. It
        // must be read before touchKey, whose UPDATE replaces the count.
        if (sqlite3_changes(connection) == 0) return ERROR_FILE_NOT_FOUND;
    }
    return touchKey(key);
}

// OFFSET skips index rows: with three children, 0 to 2 give a name and 3 gives
// ERROR_NO_MORE_ITEMS. Deleting a child moves the later ones down by one, so a loop that deletes
// as it goes should ask for index 0 again.
DWORD registryStoreEnumKey(int64_t parent, DWORD index, std::u16string* name, uint64_t* lastWrite) {
    Use use(EnumKey);
    sqlite3_bind_int64(*use, 1, parent);
    sqlite3_bind_int64(*use, 2, index);
    int rc = sqlite3_step(*use);
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return errorFromSqlite(rc);
    *name = columnName(*use, 0);
    *lastWrite = static_cast<uint64_t>(sqlite3_column_int64(*use, 1));
    return ERROR_SUCCESS;
}

DWORD registryStoreEnumValue(int64_t key, DWORD index, std::u16string* name, DWORD* type,
                             BYTE* data, DWORD capacity, DWORD* size) {
    Use use(EnumValue);
    sqlite3_bind_int64(*use, 1, key);
    sqlite3_bind_int64(*use, 2, index);
    int rc = sqlite3_step(*use);
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return errorFromSqlite(rc);
    *name = columnName(*use, 0);
    *type = static_cast<DWORD>(sqlite3_column_int64(*use, 1));
    // Name, type and size are already set when this gives ERROR_MORE_DATA, so the caller can
    // repeat the same index with a larger buffer.
    return copyData(*use, 2, data, capacity, size);
}
