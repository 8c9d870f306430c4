// Helper of the end-to-end test, for the two things the X tools at hand cannot do:
//   e2e_helper image PATH    writes a small linked PIC32 image
//   e2e_helper close WINDOW  sends the window the close request a window manager sends when the
//                            user clicks the close button (WM_DELETE_WINDOW)
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "elf_builder.h"
#include "test_files.h"

namespace {

int WriteImage(const char* path) {
  cfconv::testing::WriteFile(path, cfconv::testing::TwoFunctionImage().Build());
  return 0;
}

int SendCloseRequest(const char* windowText) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("e2e_helper: cannot open the display\n", stderr);
    return 1;
  }
  const Window window = std::strtoul(windowText, nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "image") == 0) return WriteImage(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) return SendCloseRequest(argv[2]);
  std::fputs("usage: e2e_helper image PATH | close WINDOW\n", stderr);
  return 2;
}
