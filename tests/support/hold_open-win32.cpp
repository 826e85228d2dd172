// Holds the file named by its argument open, as an editor or a backup
// program might, sharing reading and writing but not its deletion or
// renaming, until its standard input ends. Says "held NAME" once it holds it.
//   hold_open.exe FILE

#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hold_open FILE\n", stderr);
    return 2;
  }
  const std::string name = argv[1];
  const std::wstring wide(name.begin(), name.end());  // the tests' names are ASCII
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_open: %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::printf("held %s\n", argv[1]);
  std::fflush(stdout);
  char received = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &received, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}
