// Entry point of the zaz program.
int zazMain(int argc, char** argv);

int main(int argc, char** argv) {
    return zazMain(argc, argv);
}
