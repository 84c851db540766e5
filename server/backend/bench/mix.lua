-- A realistic mix of what a game sends, per 20 requests: 5 account loads, 4 menus, 3 match
-- starts, 3 match ends (of matches the seed started), 2 equipped-item loads, 2 leaderboards,
-- 1 rank check. Reads the seed file SEED_OUT; with several wrk threads pass their number after
-- "--" (wrk -t4 ... -- 4): each thread then ends its own share of the matches, none twice.
local sessions, matches = {}, {}
local devices = {}
local step = 0
local pattern = {"account", "menu", "start", "end", "account", "equipped", "menu", "leaderboard", "account", "end",
                 "start", "menu", "rank", "account", "end", "start", "menu", "equipped", "account", "leaderboard"}

local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("id", threads)
end

function init(args)
  local share, count = id or 1, tonumber(args[1] or "1")
  local n = 0
  for line in io.lines(os.getenv("SEED_OUT")) do
    local kind, device, value = line:match("(%a) (%S+) (%x+)")
    if kind == "S" then sessions[#sessions + 1] = value; devices[#devices + 1] = device end
    if kind == "M" then
      n = n + 1
      if (n - 1) % count == share - 1 then matches[#matches + 1] = {device, value} end
    end
  end
  math.randomseed(os.time())
end

local json = {["Content-Type"] = "application/json"}
local function post(route, body) return wrk.format("POST", "/?request=" .. route, json, body) end

function request()
  step = step + 1
  local kind = pattern[(step - 1) % #pattern + 1]
  local k = math.random(#devices)
  local d = devices[k]
  if kind == "end" and #matches > 0 then
    local m = table.remove(matches)
    return post("end_bot_match", '{"device_id":"' .. m[1] .. '","game_mode":"bot_match","match_id":"' .. m[2] ..
      '","red_score":"1","blue_score":"2","goals":"' .. math.random(0, 2) .. '"}')
  end
  if kind == "account" then
    return post("create_or_get_account", '{"device_id":"' .. d ..
      '","device_key":"Bench","device_type":"Unknown","country":"English","version":"0.1.0"}')
  elseif kind == "start" then
    return post("start_bot_match", '{"device_id":"' .. d .. '","game_mode":"bot_match"}')
  elseif kind == "equipped" then
    return post("get_equipped_items", '{"device_id":"' .. d .. '"}')
  elseif kind == "leaderboard" then
    return post("get_goals_leaderboard_alltime_v2", '{"session":"' .. sessions[k] .. '"}')
  elseif kind == "rank" then
    return post("check_rank_change", '{"session":"' .. sessions[k] .. '"}')
  end
  return post("get_menu", '{"device_id":"' .. d .. '"}')
end

local errors = 0
function response(status, headers, body)
  if status ~= 200 then errors = errors + 1 end
end
