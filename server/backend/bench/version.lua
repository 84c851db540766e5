-- The HTTP layer alone: get_version, whose body is empty and which touches no storage.
function request()
  return wrk.format("POST", "/?request=get_version", nil, "")
end
