/*
 * Plays the account backend for a picture by answering the requests held in a fake HTTP client
 * with fixed JSON. Poll walks the client's requests, cuts the route out of each waiting URL, and
 * hands it with the body to AnswerFor, whose text goes back as a status 200 reply. AnswerFor is
 * static and keeps nothing between calls; among its routes only get_items looks at the body.
 */
#include "runner/picture_backend.h"

#include <nlohmann/json.hpp>

#include "runtime/net/fake_http_client.h"
#include "scenes/avatar.h"

namespace zf {

PictureBackend::PictureBackend() : http_(std::make_unique<FakeHttpClient>()) {}
// Defined here because the header only declares FakeHttpClient, and unique_ptr needs the complete
// type to delete it.
PictureBackend::~PictureBackend() = default;

IHttpClient& PictureBackend::client() { return *http_; }

void PictureBackend::Poll() {
  for (size_t i = 0; i < http_->requestCount(); ++i) {
    const FakeHttpRequest& r = http_->request(i);
    // Answered requests stay in the client's list, so without this check they would be answered
    // again on each later Poll.
    if (r.answered) continue;
    const auto at = r.url.find("?request=");
    // The marker is 9 characters long, so everything after it becomes the route. A URL without it
    // gives an empty route, which ends at AnswerFor's default reply.
    const std::string route = at == std::string::npos ? std::string() : r.url.substr(at + 9);
    http_->Respond(i, 200, AnswerFor(route, r.body));
  }
  http_->Poll();
}

std::string PictureBackend::AnswerFor(const std::string& route, const std::string& body) {
  using nlohmann::json;
  if (route == "create_or_get_account")
    return json{{"session", "picture"},
                {"username", "Zanfarian"},
                {"coins", 1250},
                {"goals", 37},
                {"is_guest", "0"},
                {"experience", 640},
                {"games_played", 52},
                {"time_played", "6h 12m"},
                {"rank", 14},
                {"previous_rank", 17},
                {"level", 6},
                {"experience_display", "640 / 1000"},
                {"experience_percentage", 0.64},
                {"region_index", 0}}
        .dump();
  if (route == "get_equipped_items")
    return json{
        {"success", true},
        {"equipped_items",
         json::array({json{{"id", 2}, {"name", "Mohawk"}, {"type", "Hair"}, {"filename", "Hair_Mohawk"}},
                      json{{"id", 12}, {"name", "Striped"}, {"type", "Shirt"}, {"filename", "Shirt_Striped"}}})}}
        .dump();
  if (route == "get_items") {
    // With exceptions turned off, a malformed body yields a discarded value instead of a throw; it
    // is not an object, so the category becomes empty.
    const json request = json::parse(body, nullptr, false);
    const std::string category = request.is_object() ? request.value("category", "") : "";
    json items = json::array();
    int id = 1;
    for (const std::string& variant : scenes::CosmeticItems(category)) {
      // "Hair_Mohawk" becomes "Mohawk". A name without an underscore stays whole, since npos + 1
      // wraps to 0.
      const std::string name = variant.substr(variant.find('_') + 1);
      // Ids restart at 1 for each request, so the second item of a category is the one marked as
      // equipped.
      items.push_back({{"id", id}, {"name", name}, {"type", category}, {"filename", variant}, {"equipped", id == 2}});
      ++id;
    }
    return json{{"success", true}, {"items", items}}.dump();
  }
  if (route == "get_goals_leaderboard_alltime_v2") {
    static const char* names[] = {"Striker9", "Lena", "Kofi", "Marta", "Zanfarian", "Yuki",
                                  "Olek",     "Ana",  "Timo", "Sara",  "Ivo",       "Noor"};
    static const char* countries[] = {"German", "Spanish",    "English", "Italian", "French", "Japanese",
                                      "Polish", "Portuguese", "Finnish", "Swedish", "Dutch",  "Turkish"};
    json rows = json::array();
    // Goals fall from 120 to 43 and games from 60 to 27, so the rows are already in ranking order.
    // Row index 4 is the sample account, which matches the my_position of 5 below.
    for (int i = 0; i < 12; ++i)
      rows.push_back({{"username", names[i]},
                      {"goals", 120 - i * 7},
                      {"games_played", 60 - i * 3},
                      {"is_me", i == 4},
                      {"country", countries[i]}});
    return json{{"success", true}, {"message", ""}, {"leaderboard", rows}, {"my_position", 5}}.dump();
  }
  if (route == "check_rank_change") return R"({"success":true,"rankChange":"+3","reason":0})";
  if (route == "get_menu") return R"({"success":true,"games_played":"4"})";
  if (route == "account_storage_search") return R"({"success":true,"value":true})";
  if (route == "get_version") return R"({"success":true,"current_version":"0.1.0"})";
  return R"({"success":true})";
}

}  // namespace zf
