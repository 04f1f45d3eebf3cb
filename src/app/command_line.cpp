#include <cstdio>

int zazMain(int, char**) {
    std::puts("zaz");
    return 0;
}
