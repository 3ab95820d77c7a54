// wayland-activation-token: asks the compositor of WAYLAND_DISPLAY for an
// xdg-activation-v1 token, as a launcher does before it starts a program, and
// prints it.  With --seat, the token names the first seat (no input serial,
// since the tests type nothing).  Exit status 1 when no token came.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-activation-v1-client-protocol.h"

namespace {

struct State {
  xdg_activation_v1* activation = nullptr;
  wl_seat* seat = nullptr;
  std::string token;
  bool done = false;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  State* state = static_cast<State*>(data);
  if (state->activation == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
    state->activation =
        static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  if (state->seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0)
    state->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {Global, GlobalRemove};

void Done(void* data, xdg_activation_token_v1*, const char* token) {
  State* state = static_cast<State*>(data);
  state->token = token;
  state->done = true;
}
const xdg_activation_token_v1_listener kToken = {Done};

}  // namespace

int main(int argc, char** argv) {
  const bool withSeat = argc > 1 && std::strcmp(argv[1], "--seat") == 0;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wayland-activation-token: no compositor\n");
    return 1;
  }
  State state;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &state);
  wl_display_roundtrip(display);
  if (state.activation == nullptr) {
    std::fprintf(stderr, "wayland-activation-token: the compositor has no xdg_activation_v1\n");
    if (state.seat != nullptr) wl_seat_destroy(state.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 1;
  }
  xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(state.activation);
  xdg_activation_token_v1_add_listener(request, &kToken, &state);
  if (withSeat && state.seat != nullptr) xdg_activation_token_v1_set_serial(request, 0, state.seat);
  xdg_activation_token_v1_commit(request);
  while (!state.done && wl_display_dispatch(display) >= 0) {
  }
  if (state.done) std::printf("%s\n", state.token.c_str());
  xdg_activation_token_v1_destroy(request);
  xdg_activation_v1_destroy(state.activation);
  if (state.seat != nullptr) wl_seat_destroy(state.seat);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return state.done ? 0 : 1;
}
