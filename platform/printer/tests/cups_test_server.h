// A CUPS scheduler of a test's own: cupsd with its configuration, spool and socket in a
// folder of the test, one raw queue whose device is /dev/null, and the attributes of the
// jobs it took. The process's CUPS_SERVER points at it, so it must start before anything
// in the process asks CUPS.
#pragma once
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/base/desktopfolder.h"
#include "platform/testing/test_process.h"

class CupsTestServer {
 public:
  explicit CupsTestServer(const std::string& queue) : folder_(platform::DesktopFolder() + "/cups") {
    std::system(("rm -rf '" + folder_ + "'").c_str());
    for (const char* sub : {"", "/spool", "/tmp", "/state", "/cache", "/log"}) mkdir((folder_ + sub).c_str(), 0755);
    chmod((folder_ + "/tmp").c_str(), 01777);
    socket_ = folder_ + "/cups.sock";
    std::ofstream(folder_ + "/cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                           << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                           << "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                           << "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                           << "  </Limit>\n</Policy>\n";
    std::ofstream(folder_ + "/cups-files.conf")
        << "FileDevice Yes\nServerRoot " << folder_ << "\nRequestRoot " << folder_ << "/spool\nTempDir " << folder_
        << "/tmp\nStateDir " << folder_ << "/state\nCacheDir " << folder_ << "/cache\nErrorLog " << folder_
        << "/log/error_log\nAccessLog " << folder_ << "/log/access_log\nPageLog " << folder_
        << "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
        << (getuid() == 0 ? "User lp\nGroup lp\n" : "") << "Sandboxing Relaxed\n";
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsd_ = std::make_unique<platform::testing::TestProcess>(
        "/usr/sbin/cupsd", std::vector<std::string>{"-f", "-c", folder_ + "/cupsd.conf", "-s", folder_ + "/cups-files.conf"});
    for (int i = 0; i < 500 && access(socket_.c_str(), F_OK) != 0; ++i) usleep(20000);
    EXPECT_EQ(access(socket_.c_str(), F_OK), 0) << "cupsd did not start";
    EXPECT_EQ(Admin("-p " + queue + " -E -v file:///dev/null -m raw"), 0);
  }

  // Runs lpadmin on this server with the arguments; its exit status.
  int Admin(const std::string& arguments) const {
    return std::system(("CUPS_SERVER='" + socket_ + "' /usr/sbin/lpadmin " + arguments + " 2>/dev/null").c_str());
  }

  // The job's attributes as text, by name.
  std::map<std::string, std::string> JobAttributes(int32_t job) const {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::map<std::string, std::string> out;
    for (ipp_attribute_t* a = response ? ippFirstAttribute(response) : nullptr; a; a = ippNextAttribute(response)) {
      char text[1024];
      ippAttributeString(a, text, sizeof text);
      if (ippGetName(a)) out[ippGetName(a)] = text;
    }
    ippDelete(response);
    return out;
  }

 private:
  std::string folder_;
  std::string socket_;
  std::unique_ptr<platform::testing::TestProcess> cupsd_;
};
