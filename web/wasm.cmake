# The WebAssembly build of the library (emcmake cmake ...; scripts/web.sh
# drives it): the C interface over the host, the native CPU at the sse2
# level (WebAssembly SIMD), the arena, the frame conversion and the script
# runner, as an ES module and its .wasm for the JavaScript package in web/. Not here: the
# emulated CPU (no Unicorn in the browser), the image libraries (the script
# runner's png and palette lines), the tools. The native tools that make the
# driver file (mkdriver, nasm, the 16-bit clang build) cannot be built by
# emcc: the driver file's generated source comes from a native build folder.
set(VGA13_NATIVE_BUILD "${CMAKE_CURRENT_SOURCE_DIR}/build" CACHE PATH
    "The native build folder whose driver_file.cpp the WebAssembly build embeds")
set(VGA13_NATIVE_DRIVER_FILE ${VGA13_NATIVE_BUILD}/driver_file.cpp)
if(NOT EXISTS ${VGA13_NATIVE_DRIVER_FILE})
  message(FATAL_ERROR "${VGA13_NATIVE_DRIVER_FILE} is missing: build the native folder first "
                      "(ninja -C ${VGA13_NATIVE_BUILD} driver_file.cpp), or name it with -DVGA13_NATIVE_BUILD")
endif()
set(VGA13_WASM_OUT ${CMAKE_CURRENT_SOURCE_DIR}/web/dist CACHE PATH "Where the module and its .wasm are written")

# -O2, the level docs/web.md measures.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-O2")

# Exceptions as WebAssembly's own (-fwasm-exceptions): a script's error
# reaches JavaScript as its message and line, not as a bare pointer.
# WebAssembly SIMD with emscripten's SSE2 header (-msimd128 -msse2): the
# driver's sse2 level, its RunSprite cache included, runs in the browser.
set(VGA13_WASM_SIMD -msimd128 -msse2)
set(VGA13_WASM_FLAGS -fwasm-exceptions ${VGA13_WASM_SIMD})
target_compile_options(vga13_driver PRIVATE ${VGA13_WASM_SIMD})
add_executable(vga13_wasm
  capi/vga13.cpp
  machine/native_cpu.cpp
  host/arena.cpp host/builtin_image.cpp host/entry_table.cpp host/frame.cpp host/host.cpp host/isa.cpp
  ${VGA13_NATIVE_DRIVER_FILE}
  tools/script.cpp tools/files.cpp tools/status.cpp tools/suggest.cpp)
target_link_libraries(vga13_wasm PRIVATE vga13_driver vga13_machine)
target_include_directories(vga13_wasm PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vga13_wasm PRIVATE VGA13_NO_EMULATED_CPU VGA13_SCRIPT_NO_IMAGES
                           VGA13_VERSION="${PROJECT_VERSION}")
foreach(target vga13_wasm vga13_machine)
  target_compile_options(${target} PRIVATE ${VGA13_WARNINGS} ${VGA13_WASM_FLAGS})
endforeach()
# Every function of the C interface is exported, with malloc and free for
# the buffers JavaScript hands it.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/capi/vga13.h VGA13_HEADER)
string(REGEX MATCHALL "(vga13_[a-z0-9_]+)\\(" VGA13_HEADER_CALLS "${VGA13_HEADER}")
set(VGA13_EXPORTS _malloc _free)
foreach(call ${VGA13_HEADER_CALLS})
  string(REGEX REPLACE "\\($" "" name ${call})
  list(APPEND VGA13_EXPORTS _${name})
endforeach()
list(REMOVE_DUPLICATES VGA13_EXPORTS)
string(JOIN "," VGA13_EXPORT_LIST ${VGA13_EXPORTS})
set_target_properties(vga13_wasm PROPERTIES OUTPUT_NAME vga13-wasm SUFFIX ".mjs"
                      RUNTIME_OUTPUT_DIRECTORY ${VGA13_WASM_OUT})
target_link_options(vga13_wasm PRIVATE ${VGA13_WASM_FLAGS} -sMODULARIZE=1 -sEXPORT_ES6=1
  -sEXPORT_NAME=createVga13 -sENVIRONMENT=web,worker -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1
  "-sEXPORTED_FUNCTIONS=${VGA13_EXPORT_LIST}"
  "-sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,stringToUTF8,lengthBytesUTF8")
