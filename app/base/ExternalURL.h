// Leaving the application for a URL: another application, the web browser, the mail
// composer.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <string>

// Opens url with the shared application object at once, without options and without a
// completion. Nothing happens while there is no application object.
void OpenURLWithApplication(const std::string& url);

// Opens url the way the application wants outside links opened: the application
// delegate asks before it leaves for a web page. The delegate installs its handler with
// SetExternalURLLauncher; while none is installed the URL is not opened.
void LaunchExternalURL(const std::string& url);

using ExternalURLLauncher = std::function<void(const std::string& url)>;
// Installs the handler of LaunchExternalURL; an empty one uninstalls it.
void SetExternalURLLauncher(ExternalURLLauncher launcher);
bool ExternalURLLauncherInstalled();
