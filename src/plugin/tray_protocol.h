/* Resource identifiers shared by the resource script and the tray window. */
#define IDI_TRAY 101
