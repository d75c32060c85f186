// Test tool: starts the way a server program of the framework does
// (logger, defaults, configGM.xml, command line, level, local file) and
// writes one line at every level.
#include <argp.h>
#include <cstdio>

#include "Ostrel.h"
#include "zArg.h"
#include "zConfile.h"
#include "zLogger.h"

namespace {

class SampleConfile : public zConfile {
 public:
  SampleConfile() : zConfile("configGM.xml") {}
  bool parseYour(const xmlNodePtr node) override {
    for (xmlNodePtr c = parser.getChildNode(node, nullptr); c; c = parser.getNextNode(c, nullptr))
      if (c->type == XML_ELEMENT_NODE) parseNormal(c);
    return true;
  }
};

const struct argp_option sample_options[] = {
    {"log", 'l', "level", 0, "Log level", 0},
    {"logfilename", 'f', "filename", 0, "Log file name", 0},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

error_t sample_parse_opt(int key, char* arg, struct argp_state* /*state*/) {
  switch (key) {
    case 'l':
      Ostrel::global.set("log", arg);
      break;
    case 'f':
      Ostrel::global.set("logfilename", arg);
      break;
    default:
      return ARGP_ERR_UNKNOWN;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Ostrel::logger = new zLogger("Sample");
  Ostrel::global.set("logfilename", "/tmp/sample.log");

  zArg::getArg()->add(sample_options, sample_parse_opt, nullptr, "\nSample\n\tframework start-up test program.");
  SampleConfile conf;
  if (!conf.parse("Sample")) {
    Ostrel::logger->error("读取配置文件失败");
    return 1;
  }
  zArg::getArg()->parse(argc, argv);

  Ostrel::logger->setLevel(Ostrel::global.get("log"));
  const std::string file = Ostrel::global.get("logfilename");
  if (!file.empty()) Ostrel::logger->addLocalFileLog(file);

  Ostrel::logger->fatal("fatal line");
  Ostrel::logger->alarm("alarm line");
  Ostrel::logger->error("error line");
  Ostrel::logger->iffy("iffy line");
  Ostrel::logger->warn("warn line");
  Ostrel::logger->trace("trace line");
  Ostrel::logger->info("info line");
  Ostrel::logger->gbug("gbug line");
  Ostrel::logger->debug("debug line");
  return 0;
}
