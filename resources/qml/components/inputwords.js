.pragma library

// A course text words a step for both inputs that may hear a clapped answer
// as "[keyboard words|microphone words]": "[Tap Space|Clap] with every note."
// The page keeps the words of the input that listens.
function forInput(text, keyboard) {
    return String(text).replace(/\[([^\[\]|]*)\|([^\[\]|]*)\]/g, keyboard ? "$1" : "$2")
}
