// The example's program: everything else is in the game's shared library
// (game.cpp), which holds the engine too.
int Example_Run(int argc, char** argv);

int main(int argc, char** argv)
{
    return Example_Run(argc, argv);
}
