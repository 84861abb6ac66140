// Kelmora: program entry. The start-up order runs the steps that exist and
// says which part of the game is not built yet.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "Kelmora: the game's start-up is not built yet (engine core in progress)\n");
    return 2;
}
