#include "shell/GameMain.h"

int main(int argc, char** argv) { return zov::platform::RunGame(argc, argv); }
