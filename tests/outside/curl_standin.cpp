// A stand-in for curl.exe, which Windows 10 and later ship and Wine has not, for the daily .bat's
// tests under Wine: the options the .bat gives it (-f, -s, -S, --compressed, -o FILE and one
// URL), through Windows' own HTTP client (WinINet), ending with curl's statuses for what the
// tests serve. Any other option is refused, so that the .bat cannot come to lean on one that
// only the real curl has without its test saying so.
//   curl.exe [-f] [-s] [-S] [--compressed] -o FILE URL
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <string>

namespace {

// curl's own statuses for the failures met here.
constexpr int kUsage = 2;
constexpr int kCannotConnect = 7;
constexpr int kPartial = 18;
constexpr int kHttpError = 22;
constexpr int kWriteError = 23;
constexpr int kReceiveError = 56;

bool show_errors = true;

int Fail(int status, const std::string& message) {
  if (show_errors) std::fprintf(stderr, "curl: (%d) %s\n", status, message.c_str());
  return status;
}

bool QueryNumber(HINTERNET request, DWORD what, DWORD* value) {
  DWORD size = sizeof *value;
  return HttpQueryInfoA(request, what | HTTP_QUERY_FLAG_NUMBER, value, &size, nullptr) != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  bool fail_on_error = false;
  bool silent = false;
  bool show_error = false;
  bool compressed = false;
  const char* output = nullptr;
  const char* url = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--compressed") {
      compressed = true;
    } else if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      for (const char flag : arg.substr(1)) {
        if (flag == 'f') {
          fail_on_error = true;
        } else if (flag == 's') {
          silent = true;
        } else if (flag == 'S') {
          show_error = true;
        } else {
          return Fail(kUsage, "the stand-in takes no option -" + std::string(1, flag));
        }
      }
    } else if (arg[0] != '-' && url == nullptr) {
      url = argv[i];
    } else {
      return Fail(kUsage, "the stand-in takes no argument " + arg);
    }
  }
  if (output == nullptr || url == nullptr) {
    return Fail(kUsage, "usage: curl.exe [-f] [-s] [-S] [--compressed] -o FILE URL");
  }
  show_errors = !silent || show_error;

  HINTERNET internet =
      InternetOpenA("velkran4-curl-standin", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (internet == nullptr) return Fail(kUsage, "InternetOpen failed");
  if (compressed) {
    BOOL on = TRUE;
    InternetSetOptionA(internet, INTERNET_OPTION_HTTP_DECODING, &on, sizeof on);
  }
  // Said as curl says it, so that the server's log shows what was asked for.
  const char* headers = compressed ? "Accept-Encoding: deflate, gzip\r\n" : nullptr;
  HINTERNET request = InternetOpenUrlA(
      internet, url, headers, compressed ? static_cast<DWORD>(-1) : 0,
      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI, 0);
  if (request == nullptr) {
    return Fail(kCannotConnect, "Failed to connect: error " + std::to_string(GetLastError()));
  }
  DWORD status = 0;
  QueryNumber(request, HTTP_QUERY_STATUS_CODE, &status);
  if (fail_on_error && status >= 400) {
    return Fail(kHttpError, "The requested URL returned error: " + std::to_string(status));
  }
  DWORD length = 0;
  const bool has_length = QueryNumber(request, HTTP_QUERY_CONTENT_LENGTH, &length);
  char encoding[64] = "";
  DWORD encoding_size = sizeof encoding;
  const bool encoded =
      HttpQueryInfoA(request, HTTP_QUERY_CONTENT_ENCODING, encoding, &encoding_size, nullptr);

  std::FILE* file = std::fopen(output, "wb");
  if (file == nullptr) return Fail(kWriteError, std::string("cannot create ") + output);
  DWORD total = 0;
  for (;;) {
    char buffer[4096];
    DWORD got = 0;
    if (!InternetReadFile(request, buffer, sizeof buffer, &got)) {
      std::fclose(file);
      return Fail(kReceiveError,
                  "Failure when receiving data: error " + std::to_string(GetLastError()));
    }
    if (got == 0) break;
    if (std::fwrite(buffer, 1, got, file) != got) {
      std::fclose(file);
      return Fail(kWriteError, std::string("cannot write ") + output);
    }
    total += got;
  }
  if (std::fclose(file) != 0) return Fail(kWriteError, std::string("cannot write ") + output);
  // A decoded body's length is not the one sent; an undecoded one must be all of it.
  if (has_length && !(compressed && encoded) && total < length) {
    return Fail(kPartial, "transfer closed with " + std::to_string(length - total) +
                              " bytes remaining to read");
  }
  InternetCloseHandle(request);
  InternetCloseHandle(internet);
  return 0;
}
