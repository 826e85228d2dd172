// Holds the file named by its last argument open, as an editor, a scanner
// or a backup program might, and says "held NAME" once it holds it; lets it
// go when its standard input ends, or after --for milliseconds.
//   hold_open.exe [--share=SHARED] [--access=none|read] [--for=MILLISECONDS] FILE
// SHARED names what other programs may do meanwhile: any of r (read), w
// (write) and d (delete, and so rename), or nothing (--share=); rw when not
// given. --access=none opens it for no access at all, as an indexer may.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

DWORD sharing(const std::string& letters) {
  DWORD shared = 0;
  for (const char letter : letters) {
    if (letter == 'r') shared |= FILE_SHARE_READ;
    if (letter == 'w') shared |= FILE_SHARE_WRITE;
    if (letter == 'd') shared |= FILE_SHARE_DELETE;
  }
  return shared;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD shared = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD access = GENERIC_READ;
  long hold_for = -1;
  int next = 1;
  for (; next < argc - 1; ++next) {
    const std::string option = argv[next];
    if (option.starts_with("--share=")) {
      shared = sharing(option.substr(8));
    } else if (option == "--access=none") {
      access = 0;
    } else if (option.starts_with("--for=")) {
      hold_for = std::strtol(option.c_str() + 6, nullptr, 10);
    } else if (option != "--access=read") {
      break;
    }
  }
  if (next != argc - 1) {
    std::fputs("usage: hold_open [--share=SHARED] [--access=none|read] [--for=MILLISECONDS] FILE\n", stderr);
    return 2;
  }
  const std::string name = argv[next];
  const std::wstring wide(name.begin(), name.end());  // the tests' names are ASCII
  const HANDLE file = CreateFileW(wide.c_str(), access, shared, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_open: %s: error %lu\n", name.c_str(), GetLastError());
    return 1;
  }
  std::printf("held %s\n", name.c_str());
  std::fflush(stdout);
  if (hold_for >= 0) {
    Sleep(static_cast<DWORD>(hold_for));
  } else {
    char received = 0;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &received, 1, &got, nullptr) && got > 0) {
    }
  }
  CloseHandle(file);
  return 0;
}
