#pragma once
// The least world the request service needs: the engine, a scripted HTTP client and an
// in-memory settings store. Frame() polls the client and steps the world, as the app does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "backend/api_service.h"
#include "endpoints/backend_config.h"
#include "engine/engine.h"
#include "runtime/core/settings_store.h"
#include "runtime/net/fake_http_client.h"
#include "support/scoped_env.h"

namespace zf::test {

class BackendTest : public ::testing::Test {
 protected:
  static constexpr const char* kPrefix = "https://backend.test/?request=";

  BackendTest() {
    BackendConfig::SetAppBaseUrl("");
    world.services().http = &http;
    world.services().settings = &settings;
  }
  ~BackendTest() override { BackendConfig::SetAppBaseUrl(""); }

  /// One frame: HTTP callbacks first, then the world's frame (where the request routines run).
  void Frame() {
    http.Poll();
    world.Step(1.0 / 60.0);
  }

  /// The world's service, pointed at a test backend.
  APIService& Service() {
    APIService& service = APIService::Instance(world);
    service.URL = kPrefix;
    return service;
  }

  // No command-line value and no environment value leak in from the machine running tests.
  ScopedEnv noEnvironmentUrl{"ZANFARA_BACKEND_URL", nullptr};
  FakeHttpClient http;
  MemorySettingsStore settings;
  World world;  // declared last: destroyed before the services it uses
};

}  // namespace zf::test
