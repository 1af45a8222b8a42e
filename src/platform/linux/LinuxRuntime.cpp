#include "platform/linux/LinuxRuntime.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "text/Cp1252.h"

namespace korvalen::platform::linux_env {

namespace fs = std::filesystem;

std::string LinuxRuntime::applicationPath() {
    if (!location_) location_ = DataLocation::ofThisProcess();
    if (!prepared_) {
        location_->prepare();
        prepared_ = true;
    }
    return environment_.toWindows(location_->applicationFolder);
}

std::string LinuxRuntime::pathForUser(const std::string& windowsPath) {
    const auto host = environment_.toHost(windowsPath);
    return host ? text::utf8ToCp1252(host->string()) : windowsPath;
}

double LinuxRuntime::timer() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::tzset();
    struct tm local {};
    ::localtime_r(&now.tv_sec, &local);
    // From the broken-down local time, so a change to or from summer time counts from the
    // midnight the clock on the wall shows.
    const double whole = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    return whole + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string LinuxRuntime::setting(const std::string& name) {
    const char* value = std::getenv(text::cp1252ToUtf8(name).c_str());
    return value == nullptr ? std::string() : text::utf8ToCp1252(value);
}

}  // namespace korvalen::platform::linux_env
