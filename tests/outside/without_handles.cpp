// Starts a program as a service or a scheduler may start it on Windows, without any standard
// handle, waits for it and exits with its status:
//   without_handles PROGRAM [ARGUMENT...]
// The arguments are passed on as they are, each in quotes.
#include <windows.h>

#include <string>

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 2) return 100;
  std::wstring line;
  for (int i = 1; i < count; ++i) line += (i > 1 ? L" \"" : L"\"") + std::wstring(args[i]) + L"\"";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;  // and every one of them none
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(args[1], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &process)) {
    return 101;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 102;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
