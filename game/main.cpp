// The program entry: the engine owns the process and runs the game.
#include "KestGame.h"
#include "KestSystem.h"

int main(int argc, char** argv)
{
    KestSystem::SetGameHooks(KestGame_Own());
    return KestSystem::RunFromMain(argc, argv);
}
