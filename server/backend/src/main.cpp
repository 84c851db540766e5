// zanfara-server: the game's backend and analytics collector in one process, on two ports.

#include <spdlog/spdlog.h>

#include <filesystem>
#include <iostream>

#include "password_hash.h"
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
  if (parsed.hashPassword) {
    std::string password;
    std::getline(std::cin, password);
    if (password.size() < kLeastPasswordChars) {
      std::cerr << "zanfara-server: the password needs at least " << kLeastPasswordChars << " characters\n";
      return 2;
    }
    std::cout << HashPassword(password) << "\n";
    return 0;
  }
  ServerSettings& settings = parsed.settings;
  spdlog::set_pattern("%Y-%m-%d %H:%M:%S.%e %l %v");
  spdlog::flush_on(spdlog::level::info);  // the log is a file under the services script: no lines lost in a buffer
  try {
    if (settings.databaseUrl.empty()) std::filesystem::create_directories(settings.EffectiveDataDir());
    // The server first: the service's database threads hold answers for its connections, so
    // they stop (with the service) before the server's loops go.
    HttpServer server({.threads = settings.threads,
                       .maxBodyBytes = settings.maxBodyBytes,
                       .rateLimit = settings.rateLimit,
                       .rateBurst = settings.rateBurst,
                       .trustForwardedFor = settings.trustForwardedFor});
    Service service(settings);
    if (const long files = HttpServer::RaiseFileLimit(); files > 0) spdlog::info("open-file limit {}", files);
    if (settings.backendPort < 0 && settings.collectorPort < 0) {
      std::cerr << "zanfara-server: both ports are off; nothing to serve\n";
      return 2;
    }
    spdlog::info("database {}", RedactUrl(settings.EffectiveDatabaseUrl()));
    if (settings.backendPort >= 0) {
      const int port = server.ListenAsync(settings.host, settings.backendPort, [&](HttpRequest r, Respond respond) {
        service.Backend(std::move(r), std::move(respond));
      });
      spdlog::info("backend on http://{}:{}/", settings.host, port);
    }
    if (settings.collectorPort >= 0) {
      const int port = server.ListenAsync(settings.host, settings.collectorPort, [&](HttpRequest r, Respond respond) {
        service.Collector(std::move(r), std::move(respond));
      });
      spdlog::info("collector on http://{}:{}/", settings.host, port);
    }
    if (service.dashboardOn()) {
      // Its own thread: a page never waits for, nor holds up, the game's requests.
      const int port = server.Listen(settings.host, settings.dashboardPort,
                                     [&](const HttpRequest& r) { return service.Dashboard(r); }, {.ownThread = true});
      spdlog::info("dashboard on http://{}:{}/dashboard", settings.host, port);
    } else if (settings.collectorPort >= 0 && settings.dashboardPort >= 0) {
      spdlog::info("dashboard off: no dashboard_password_hash is set (see --hash-password)");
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
