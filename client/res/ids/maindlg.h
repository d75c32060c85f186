// The main window (a menu page in a browser control, the game selector) and
// its tray menu.
#define IDD_KESTRO_MAIN 129
#define IDC_MAIN_BROWSER 1002
#define IDC_MAIN_GAMES 1143
// The tray menu: its first popup; the icon id is the menu id.
#define IDR_TRAY_MENU 239
// Commands of the tray menu (ID_TOGGLE_SHOW and ID_APP_ABOUT above too).
#define ID_QUIT_PROMPT 32779
#define ID_MAIN_NOOP 32791
#define ID_INTERFACE_PAGE1 32811
#define ID_INTERFACE_PAGE2 32812
#define ID_INTERFACE_PAGE3 32813
#define ID_SKIN_GREEN 32814
#define ID_SKIN_VISTA 32815
