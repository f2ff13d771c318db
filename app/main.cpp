#include <cstdio>

int main() {
    std::puts("The Quenza");
    return 0;
}
