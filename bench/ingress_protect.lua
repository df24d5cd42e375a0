-- wrk script: every request POSTs the same JSON document (the file named by
-- KARVELON_WRK_BODY) to karvelon-ingress; answers are counted by status.

local file = assert(io.open(assert(os.getenv("KARVELON_WRK_BODY"), "KARVELON_WRK_BODY is not set"), "rb"))
wrk.method = "POST"
wrk.body = file:read("*a")
file:close()
wrk.headers["Content-Type"] = "application/json"

local fili = {}

function setup(filo)
  table.insert(fili, filo)
end

function init(args)
  stati = {}
end

function response(status, headers, body)
  stati[status] = (stati[status] or 0) + 1
end

function done(summary, latency, requests)
  local totali = {}
  for _, filo in ipairs(fili) do
    local s = filo:get("stati")
    for stato, n in pairs(s) do totali[stato] = (totali[stato] or 0) + n end
  end
  io.write(string.format("body bytes per request: %d\n", #wrk.body))
  for stato, n in pairs(totali) do io.write(string.format("status %d: %d answers\n", stato, n)) end
  io.write(string.format("completed requests: %d, socket errors: connect %d, read %d, write %d, timeout %d\n",
    summary.requests, summary.errors.connect, summary.errors.read, summary.errors.write, summary.errors.timeout))
  io.write(string.format("latency p50 %.2f ms, p90 %.2f ms, p99 %.2f ms\n",
    latency:percentile(50) / 1000, latency:percentile(90) / 1000, latency:percentile(99) / 1000))
  io.write(string.format("answered requests/s: %.0f\n", summary.requests / (summary.duration / 1e6)))
end
