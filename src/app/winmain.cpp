/*
 * Windows entry point: hands only the show command to app::Main.
 */
#include <windows.h>

#include "app/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  return app::Main(showCommand);
}
