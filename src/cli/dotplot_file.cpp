#include "cli/dotplot_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/messages.h"
#include "base/settings.h"
#include "cli/output_file.h"
#include "cli/usage.h"
#include "output/dotplot.h"

namespace {

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void check_dotplot_file(const Settings& settings, const std::string* inputs, int n) {
    const std::string& name = settings.dotplot_name;
    if (name.empty()) return;
    if (const char* what = file_read_by_run(settings, name, inputs, n))
        cmdline_error(settings, "\"--dotplot\" file \"" + name + "\" is also " + what);
    if (name == settings.output_name || (!settings.output_name.empty() && same_file(name, settings.output_name)))
        cmdline_error(settings, "\"--dotplot\" file \"" + name + "\" is also the \"-o\" output file");
    // the picture is written beside its name and renamed, so its folder must take new files
    size_t slash = name.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(folder.c_str(), W_OK | X_OK) != 0)
        cmdline_error(settings, "Can't create file \"" + name + "\"");
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        cmdline_error(settings, "Can't create file \"" + name + "\"");
    // created now, like the -o file, and kept aside until the picture is complete
    if (!dotplot_file().open(name)) cmdline_error(settings, "Can't create file \"" + name + "\"");
}
