// zanfara-server: the game's backend and analytics collector in one process, on two ports.

#include <spdlog/spdlog.h>

#include <filesystem>
#include <iostream>

#include "service.h"

int main(int argc, char** argv) {
  using namespace zf::server;
  const std::vector<std::string> args(argv + 1, argv + argc);
  ParsedArguments parsed = ParseSettings(args);
  if (parsed.help) {
    std::cout << HelpText();
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "zanfara-server: " << parsed.error << "\n";
    return 2;
  }
  ServerSettings& settings = parsed.settings;
  spdlog::set_pattern("%Y-%m-%d %H:%M:%S.%e %l %v");
  try {
    if (settings.databaseUrl.empty() && !settings.dataDir.empty())
      std::filesystem::create_directories(settings.dataDir);
    Service service(settings);
    HttpServer server({.threads = settings.threads,
                       .maxBodyBytes = settings.maxBodyBytes,
                       .rateLimit = settings.rateLimit,
                       .rateBurst = settings.rateBurst});
    const int backendPort =
        server.Listen(settings.host, settings.backendPort, [&](const HttpRequest& r) { return service.Backend(r); });
    const int collectorPort =
        server.Listen(settings.host, settings.collectorPort, [&](const HttpRequest& r) { return service.Collector(r); });
    spdlog::info("database {}", RedactUrl(settings.EffectiveDatabaseUrl()));
    spdlog::info("backend on http://{}:{}/  collector on http://{}:{}/  dashboard http://{}:{}/dashboard",
                 settings.host, backendPort, settings.host, collectorPort, settings.host, collectorPort);
    server.Run();
    spdlog::info("stopped");
  } catch (const std::exception& e) {
    // Database and listen failures; the URL's password is never part of these texts.
    spdlog::error("cannot start: {}", e.what());
    return 1;
  }
  return 0;
}
