// The floor for the start-up measurement: a program of the same build that
// writes one byte to the terminal and exits.
#include <unistd.h>

int main() { return write(STDOUT_FILENO, "x", 1) == 1 ? 0 : 1; }
