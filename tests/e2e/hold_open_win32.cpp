// Test helper for the Windows build: holds a file open without delete sharing, as another
// program (an editor, a virus scanner) would, until a release file appears.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    return 2;
  }
  HANDLE held = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    return 3;
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  WriteFile(out, "ready\n", 6, &written, nullptr);
  for (int i = 0; i < 6000 && GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(10);
  }
  CloseHandle(held);
  return 0;
}
