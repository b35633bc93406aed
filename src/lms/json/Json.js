// Gives the script engine a global JSON object when it has none of its own.
// An engine with native JSON is left alone.
(function (global) {
    if (typeof global.JSON === "object" && global.JSON !== null
            && typeof global.JSON.stringify === "function" && typeof global.JSON.parse === "function")
        return;

    var escapes = { "\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r", "\"": "\\\"", "\\": "\\\\" };

    function quote(text) {
        return "\"" + text.replace(/[\\\"\u0000-\u001f\u2028\u2029]/g, function (c) {
            return escapes[c] || "\\u" + ("0000" + c.charCodeAt(0).toString(16)).slice(-4);
        }) + "\"";
    }

    function write(holder, key, indent, gap) {
        var value = holder[key];
        if (value && typeof value.toJSON === "function")
            value = value.toJSON(key);
        if (value instanceof Number) value = Number(value);
        if (value instanceof String) value = String(value);
        if (value instanceof Boolean) value = value.valueOf();
        switch (typeof value) {
        case "string": return quote(value);
        case "number": return isFinite(value) ? String(value) : "null";
        case "boolean": return String(value);
        case "object": break;
        default: return undefined;
        }
        if (value === null)
            return "null";
        var inner = indent + gap, parts = [], i, k, text;
        if (Object.prototype.toString.apply(value) === "[object Array]") {
            for (i = 0; i < value.length; i += 1) {
                text = write(value, i, inner, gap);
                parts.push(text === undefined ? "null" : text);
            }
            if (parts.length === 0) return "[]";
            return gap ? "[\n" + inner + parts.join(",\n" + inner) + "\n" + indent + "]" : "[" + parts.join(",") + "]";
        }
        for (k in value) {
            if (Object.prototype.hasOwnProperty.call(value, k)) {
                text = write(value, k, inner, gap);
                if (text !== undefined)
                    parts.push(quote(k) + (gap ? ": " : ":") + text);
            }
        }
        if (parts.length === 0) return "{}";
        return gap ? "{\n" + inner + parts.join(",\n" + inner) + "\n" + indent + "}" : "{" + parts.join(",") + "}";
    }

    var json = {
        stringify: function (value, replacer, space) {
            var gap = typeof space === "number" ? new Array(Math.min(10, space) + 1).join(" ")
                    : typeof space === "string" ? space.slice(0, 10) : "";
            return write({ "": value }, "", "", gap);
        },
        parse: function (text) {
            var checked = String(text).replace(/\\(?:["\\\/bfnrt]|u[0-9a-fA-F]{4})/g, "@")
                                      .replace(/"[^"\\\n\r]*"|true|false|null|-?\d+(?:\.\d*)?(?:[eE][+\-]?\d+)?/g, "]")
                                      .replace(/(?:^|:|,)(?:\s*\[)+/g, "");
            if (!/^[\],:{}\s]*$/.test(checked))
                throw new SyntaxError("JSON.parse");
            return eval("(" + text + ")");
        }
    };
    global.JSON = json;
}(this));
