#include "analytics/analytics.h"

namespace zf {

namespace {
IAnalyticsSink* g_sink = nullptr;
}  // namespace

void Analytics::SendEvent(Component& caller, std::string_view eventName) {
  if (g_sink) g_sink->OnEvent(caller, eventName);
}

IAnalyticsSink* Analytics::SetSink(IAnalyticsSink* sink) {
  IAnalyticsSink* previous = g_sink;
  g_sink = sink;
  return previous;
}

IAnalyticsSink* Analytics::sink() { return g_sink; }

}  // namespace zf
