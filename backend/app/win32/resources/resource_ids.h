#pragma once
// Resource ids shared by the resource script and the program.
#define IDI_APPLICATION_ICON 32512
#define IDI_TRAY 2
