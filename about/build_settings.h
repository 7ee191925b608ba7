#pragma once
// Settings fixed when the program is built (CMake cache variables TAMLO_UPDATE_HOST and
// TAMLO_FEEDBACK_EMAIL); the program has no runtime options.

#if !defined(TAMLO_UPDATE_HOST) || !defined(TAMLO_FEEDBACK_EMAIL)
#error "TAMLO_UPDATE_HOST and TAMLO_FEEDBACK_EMAIL come from the build (see CMakeLists.txt)"
#endif

#define TAMLO_WIDEN_LITERAL(text) L##text
#define TAMLO_WIDEN(text) TAMLO_WIDEN_LITERAL(text)

// Host of the version file, fetched as https://<host>/update.txt.
constexpr wchar_t UPDATE_HOST[] = TAMLO_WIDEN(TAMLO_UPDATE_HOST);
#ifdef TAMLO_UPDATE_PORT_VARIABLE
// The end-to-end build only (TAMLO_UPDATE_PORT_VARIABLE): the environment variable that
// gives the port of the update host, which its test server chooses when it starts.
constexpr wchar_t UPDATE_PORT_VARIABLE[] = TAMLO_WIDEN(TAMLO_UPDATE_PORT_VARIABLE);
#endif
// Named in the usage text for feedback.
constexpr wchar_t FEEDBACK_EMAIL[] = TAMLO_WIDEN(TAMLO_FEEDBACK_EMAIL);

// The program's version, as the about page and the version check give it.
constexpr wchar_t APP_VERSION[] = L"1.3";
