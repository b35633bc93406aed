.pragma library

// A course page path as the QML engine loads it: a resource path (":/...")
// becomes a "qrc" URL, in which "#" would start a fragment; anything else is
// already a URL.
function pageUrl(path) {
    if (path.length > 0 && path.charAt(0) === ":")
        return "qrc" + path.replace(/#/g, "%23")
    return path
}
