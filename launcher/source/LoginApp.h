// The launcher's process: COM, the named mutex "Brannix_mutex_flag", the
// common controls, the window module and ActiveX hosting (InitApp); the main
// dialog and the message loop (RunApp); their release (TermApp).
// Main thread only.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace login {

// A start-up failure; WinMain ends with 0 and shows nothing.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LoginApp {
 public:
  LoginApp() = default;
  ~LoginApp() { TermApp(); }
  LoginApp(const LoginApp&) = delete;
  LoginApp& operator=(const LoginApp&) = delete;

  // False when the window module cannot be initialised; throws StartupError
  // when the mutex can be neither created nor opened.
  bool InitApp(HINSTANCE instance);
  // Shows the dialog with `errorText` and runs the message loop; its exit
  // code. Throws StartupError when the dialog cannot be created.
  int RunApp(const std::string& errorText);
  // Releases what InitApp set up; safe to call twice.
  void TermApp();

 private:
  bool m_com = false;
  bool m_module = false;
  HANDLE m_mutex = nullptr;  // held from start to end; restrains nothing
};

}  // namespace login
