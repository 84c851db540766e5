# The browser build (cmake --preset web, with Debian's Emscripten): the game's layers compiled
# to WebAssembly, linked with SDL2 and Bullet built from Debian's sources by set-up
# (scripts/setup.d/50-web.sh), and two programs:
#   site/                    the page: its shell (web/site), fonts, and the game (src/app/web_main.cpp)
#                            as zanfara.js + zanfara.wasm, on WebGL2, Web Audio and fetch
#   zanfara.js + .wasm       the headless runner under node (src/app/main.cpp), the same options
# The desktop's test and benchmark trees are not part of it; tests/web/ checks it from ./test.
set(ZF_WEB ON)
set(ZF_WEB_DIR "${PROJECT_SOURCE_DIR}/cmake/web")
set(ZF_WEB_RUNTIME "${PROJECT_SOURCE_DIR}/src/runtime/web")

# The libraries' versions and cache folder, as the set-up step computes them.
file(STRINGS "${ZF_WEB_DIR}/wasm-deps.sh" zf_deps_lines REGEX "^ZF_[A-Z0-9_]+=\"[^$]*\"")
foreach(line IN LISTS zf_deps_lines)
  if(line MATCHES "^(ZF_[A-Z0-9_]+)=\"([^\"]*)\"")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
file(READ /usr/share/emscripten/emscripten-version.txt zf_em_version)
string(REGEX REPLACE "[\"\n ]" "" zf_em_version "${zf_em_version}")
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(zf_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(zf_cache "$ENV{HOME}/.cache")
endif()
set(ZF_WASM_PREFIX "${zf_cache}/zanfara/wasm/sdl2-${ZF_SDL2_VERSION}-bullet-${ZF_BULLET_VERSION}-em-${zf_em_version}-r${ZF_WASM_RECIPE}"
    CACHE PATH "SDL2 and Bullet built for WebAssembly (scripts/setup.d/50-web.sh)")
if(NOT EXISTS "${ZF_WASM_PREFIX}/.done")
  message(FATAL_ERROR "The WebAssembly SDL2 and Bullet are not built in ${ZF_WASM_PREFIX}: run scripts/setup.sh")
endif()

# Debian's header-only libraries, each reached through a folder of its own (the whole of
# /usr/include would bring glibc's headers in).
set(zf_debian_headers "${CMAKE_BINARY_DIR}/debian-headers")
file(MAKE_DIRECTORY "${zf_debian_headers}")
foreach(dir glm nlohmann CLI spdlog fmt stb msgpack msgpack.hpp)
  if(NOT EXISTS "${zf_debian_headers}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${zf_debian_headers}/${dir}" SYMBOLIC)
  endif()
endforeach()

# What every web target compiles with: the shims first (src/runtime/web/compat/README.md).
add_compile_options(-fexceptions "SHELL:-include ${ZF_WEB_RUNTIME}/compat/compat.h")
# clang 14 knows no -Wshadow=local (GCC's), and warns on every routine that its coroutines are
# std::experimental's, which the <coroutine> shim is there for.
add_compile_options(-Wno-unknown-warning-option -Wno-deprecated-experimental-coroutine)
include_directories(BEFORE SYSTEM "${ZF_WEB_RUNTIME}/compat/include")
add_link_options(-fexceptions)

# The targets the layers link, under the names the desktop's find modules give them.
add_library(zf_web_headers INTERFACE)
target_include_directories(zf_web_headers SYSTEM INTERFACE "${zf_debian_headers}" "${zf_debian_headers}/stb")
target_compile_definitions(zf_web_headers INTERFACE SPDLOG_HEADER_ONLY FMT_HEADER_ONLY SPDLOG_FMT_EXTERNAL
                                                    SPDLOG_NO_THREAD_ID GLM_FORCE_PURE)
foreach(name glm::glm nlohmann_json::nlohmann_json spdlog::spdlog zf_stb)
  string(REPLACE "::" "_" alias "zf_web_${name}")
  add_library(${alias} INTERFACE)
  target_link_libraries(${alias} INTERFACE zf_web_headers)
  add_library(${name} ALIAS ${alias})
endforeach()
add_library(zf_web_none INTERFACE)  # provided by Emscripten itself, or not needed
foreach(name Threads::Threads PkgConfig::OPENAL PkgConfig::EPOXY CURL::libcurl)
  add_library(${name} ALIAS zf_web_none)
endforeach()
add_library(zf_web_sdl2 INTERFACE)
target_include_directories(zf_web_sdl2 SYSTEM INTERFACE "${ZF_WASM_PREFIX}/include" "${ZF_WASM_PREFIX}/include/SDL2")
target_link_libraries(zf_web_sdl2 INTERFACE "${ZF_WASM_PREFIX}/lib/libSDL2.a")
add_library(PkgConfig::SDL2 ALIAS zf_web_sdl2)
add_library(zf_bullet INTERFACE)
target_include_directories(zf_bullet SYSTEM INTERFACE "${ZF_WASM_PREFIX}/include/bullet")
target_link_libraries(zf_bullet INTERFACE "${ZF_WASM_PREFIX}/lib/libBulletDynamics.a"
                      "${ZF_WASM_PREFIX}/lib/libBulletCollision.a" "${ZF_WASM_PREFIX}/lib/libLinearMath.a")
# msgpack-c, header-only, for the room client's codec.
add_library(zf_web_msgpack INTERFACE)
target_link_libraries(zf_web_msgpack INTERFACE zf_web_headers)

# Each library compiles against its layer's include root, as on the desktop; the headers are
# checked on their own by the desktop build only.
set(ZF_CHECK_HEADERS OFF CACHE BOOL "Compile every header of src/ on its own as part of the build")
include(cmake/ZfLayers.cmake)
include(cmake/ZfTargets.cmake)
include(cmake/Vocabulary.cmake)
add_subdirectory(src)

# The desktop's libcurl client and D-Bus notifications are replaced by the browser runtime's.
set_source_files_properties("${PROJECT_SOURCE_DIR}/src/runtime/net/curl_http_client.cpp"
                            DIRECTORY src PROPERTIES HEADER_FILE_ONLY ON)
zf_library(zf_web DIRS runtime/web DEPS zf_desktop)
# The notification service's schedule is the desktop's; only its bus has a stand-in (runtime/web).
target_sources(zf_web PRIVATE "${PROJECT_SOURCE_DIR}/src/runtime/notify/notification_schedule.cpp")

set(zf_web_link -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864)

# The headless runner under node (src/app's zanfara): `node build/web/zanfara.js --headless --seed 3 --json`.
target_link_libraries(zanfara PRIVATE zf_web)
target_link_options(zanfara PRIVATE ${zf_web_link} -sMAX_WEBGL_VERSION=2 -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sFETCH=1 -lwebsocket.js)
set_target_properties(zanfara PROPERTIES SUFFIX ".js")
# zanfara-node runs it like the native binary (scripts/balance --binary build/web/zanfara-node).
# Node's own fetch would take the loader's file path for a URL, so it is turned off.
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/zanfara-node"
     CONTENT "#!/bin/sh\nexec node --no-experimental-fetch \"$(dirname \"$0\")/zanfara.js\" \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The page's game: site/zanfara.js and site/zanfara.wasm, beside the page shell and its files.
add_executable(zanfara-page src/app/web_main.cpp)
target_link_libraries(zanfara-page PRIVATE zf_runner zf_web zf_warnings)
zf_layer_includes(zanfara-page app)
add_dependencies(zanfara-page zf_check_includes)
target_link_options(zanfara-page PRIVATE ${zf_web_link} -sENVIRONMENT=web -sUSE_WEBGL2=1 -sMAX_WEBGL_VERSION=2
                    -sMIN_WEBGL_VERSION=2 -lopenal -sFETCH=1 -lwebsocket.js
                    -sEXPORTED_RUNTIME_METHODS=[FS,addRunDependency,removeRunDependency,ccall]
                    "--js-library=${ZF_WEB_RUNTIME}/render_scale.js")
set_property(TARGET zanfara-page APPEND PROPERTY LINK_DEPENDS "${ZF_WEB_RUNTIME}/render_scale.js")
set_target_properties(zanfara-page PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/site"
                      OUTPUT_NAME zanfara SUFFIX ".js")
# The page shell, the fonts cut to the game's letters, the closet's thumbnails drawn by the
# desktop build when it is built (./test and ./play build it first) and the gzip copies
# (web/build-site.sh).
set(ZF_NATIVE_ZANFARA "${PROJECT_SOURCE_DIR}/build/release/zanfara" CACHE FILEPATH
    "The desktop build's zanfara, which draws the closet's thumbnails for the page")
add_custom_target(zanfara-site ALL
  COMMAND "${PROJECT_SOURCE_DIR}/web/build-site.sh" "${PROJECT_BINARY_DIR}/site" "${ZF_NATIVE_ZANFARA}"
  COMMENT "The served page in ${PROJECT_BINARY_DIR}/site")
add_dependencies(zanfara-site zanfara-page)
