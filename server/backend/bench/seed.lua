-- Seeds the bench: accounts for BENCH_DEVICES devices, then one started match after another.
-- Run with one connection per thread (-tK -cK) so each answer belongs to the request its
-- thread just sent; writes "S device session" and "M device match_id" lines to SEED_OUT.
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("id", threads)
end

local n = tonumber(os.getenv("BENCH_DEVICES") or "1000")
local out = os.getenv("SEED_OUT")
local i = 0
local last_kind, last_device
local file

function init(args)
  file = io.open(out, "a")
  n = math.floor(n / tonumber(args[1] or "1"))
end

function request()
  i = i + 1
  local d = "bench-" .. id .. "-" .. (((i - 1) % n) + 1)
  last_device = d
  if i <= n then
    last_kind = "S"
    return wrk.format("POST", "/?request=create_or_get_account", {["Content-Type"] = "application/json"},
      '{"device_id":"' .. d .. '","device_key":"Bench","device_type":"Unknown","country":"English","version":"0.1.0"}')
  end
  last_kind = "M"
  return wrk.format("POST", "/?request=start_bot_match", {["Content-Type"] = "application/json"},
    '{"device_id":"' .. d .. '","game_mode":"bot_match"}')
end

function response(status, headers, body)
  local key = last_kind == "S" and "session" or "match_id"
  local v = body:match('"' .. key .. '":"([0-9a-f]+)"')
  if v then file:write(last_kind, " ", last_device, " ", v, "\n"); file:flush() end
end
