// The rails' screen for pelloquintar-shot imports the list, a higher folder:
// refused.
import QtQuick
import Pelloquintar.Rails
import Pelloquintar.List

Item {}
