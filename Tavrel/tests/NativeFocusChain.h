#pragma once
// The native focus chain of a container, read through the toolkit library the program runs on
// (its headers are not among the tests'): the order Tab visits the container's children in, empty
// when the container keeps none of its own.

#include <wx/window.h>

#include <dlfcn.h>
#include <vector>

inline std::vector<GtkWidget*> ReadNativeFocusChain(wxWindow* container)
{
    struct Link
    {
        void* data;
        Link* next;
        Link* prev;
    };
    using GetChain = int (*)(GtkWidget*, Link**);
    using FreeList = void (*)(Link*);
    auto getChain = reinterpret_cast<GetChain>(dlsym(RTLD_DEFAULT, "gtk_container_get_focus_chain"));
    auto freeList = reinterpret_cast<FreeList>(dlsym(RTLD_DEFAULT, "g_list_free"));
    std::vector<GtkWidget*> widgets;
    Link* chain = nullptr;
    if (!getChain || !freeList || !getChain(container->m_wxwindow, &chain))
        return widgets;
    for (Link* link = chain; link; link = link->next)
        widgets.push_back(static_cast<GtkWidget*>(link->data));
    freeList(chain);
    return widgets;
}
