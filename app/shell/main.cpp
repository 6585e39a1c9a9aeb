#include "platform/launcher/ApplicationMain.h"

int main(int argc, char** argv) { return ui::ApplicationMain(argc, argv, "VexilApplication", "VexilAppDelegate"); }
