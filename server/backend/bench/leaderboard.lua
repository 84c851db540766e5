-- The leaderboard alone, for the session in BENCH_SESSION.
local body = '{"session":"' .. os.getenv("BENCH_SESSION") .. '"}'
function request()
  return wrk.format("POST", "/?request=get_goals_leaderboard_alltime_v2", {["Content-Type"] = "application/json"}, body)
end
