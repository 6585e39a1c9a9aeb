/*
 * Keeps one process-wide presenter function and forwards each message to it, dropping the message
 * while that slot is empty.
 */
#include "app/toolkit/LocalizedMessages.h"

#include <utility>

namespace {

// Built on first use, so a call during another file's static initialization still finds it.
LocalizedMessagePresenter& Presenter() {
  static LocalizedMessagePresenter presenter;
  return presenter;
}

}  // namespace

void SetLocalizedMessagePresenter(LocalizedMessagePresenter presenter) { Presenter() = std::move(presenter); }

bool LocalizedMessagePresenterInstalled() { return static_cast<bool>(Presenter()); }

void PresentLocalizedMessage(const std::string& message, const std::string& title) {
  // Held for the call: the presenter may install another one.
  if (LocalizedMessagePresenter presenter = Presenter()) presenter(message, title);
}
