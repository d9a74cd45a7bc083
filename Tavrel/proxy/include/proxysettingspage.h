#pragma once
// The "Proxy" page of the preferences editor: how the web-service client reaches the service.

#include <memory>

#include <wx/preferences.h>

#include "zpFactory/mirvosettings.h"

class zpCPreferencesEditor;

namespace zpFactory::Mirvo
{

// Holds the shared settings without keeping them alive; its window edits a copy.
class ProxySettingsPage : public wxPreferencesPage
{
public:
    explicit ProxySettingsPage(std::weak_ptr<Settings> settings) : m_settings(std::move(settings)) {}

    wxString GetName() const override;
    wxBitmapBundle GetIcon() const override;
    wxWindow* CreateWindow(wxWindow* parent) override;

private:
    std::weak_ptr<Settings> m_settings;
};

// Adds the page that edits `settings` to the editor.
void AddProxySettingsPage(zpCPreferencesEditor& editor, const std::shared_ptr<Settings>& settings);

// Registers the resources of the page with the toolkit's resource object.
void InitXmlResource();

} // namespace zpFactory::Mirvo
