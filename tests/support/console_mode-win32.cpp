// Prints the mode and the output code page of the console it runs in, as
// one line "mode: ...", for a test to compare before and after a run in
// the same console.

#include <windows.h>

#include <cstdio>

int main() {
  const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  DWORD output_mode = 0;
  DWORD input_mode = 0;
  if (!GetConsoleMode(output, &output_mode) || !GetConsoleMode(input, &input_mode)) {
    std::printf("mode: no console (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("mode: output 0x%lx input 0x%lx code page %u\n", output_mode, input_mode, GetConsoleOutputCP());
  return 0;
}
