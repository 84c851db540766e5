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
  spdlog::flush_on(spdlog::level::info);  // the log is a file under the services script: no lines lost in a buffer
  try {
    if (settings.databaseUrl.empty()) std::filesystem::create_directories(settings.EffectiveDataDir());
    Service service(settings);
    HttpServer server({.threads = settings.threads,
                       .maxBodyBytes = settings.maxBodyBytes,
                       .rateLimit = settings.rateLimit,
                       .rateBurst = settings.rateBurst,
                       .trustForwardedFor = settings.trustForwardedFor});
    if (settings.backendPort < 0 && settings.collectorPort < 0) {
      std::cerr << "zanfara-server: both ports are off; nothing to serve\n";
      return 2;
    }
    spdlog::info("database {}", RedactUrl(settings.EffectiveDatabaseUrl()));
    if (settings.backendPort >= 0) {
      const int port =
          server.Listen(settings.host, settings.backendPort, [&](const HttpRequest& r) { return service.Backend(r); });
      spdlog::info("backend on http://{}:{}/", settings.host, port);
    }
    if (settings.collectorPort >= 0) {
      const int port = server.Listen(settings.host, settings.collectorPort,
                                     [&](const HttpRequest& r) { return service.Collector(r); });
      spdlog::info("collector on http://{}:{}/, dashboard at http://{}:{}/dashboard", settings.host, port,
                   settings.host, port);
    }
    server.Run();
    spdlog::info("stopped");
  } catch (const std::exception& e) {
    // Database and listen failures; the URL's password is never part of these texts.
    spdlog::error("cannot start: {}", e.what());
    return 1;
  }
  return 0;
}
