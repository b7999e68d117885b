// zuv: the packer's command line.
#include <cstdio>

int main() {
    std::fprintf(stderr, "zuv: not ready yet\n");
    return 1;
}
