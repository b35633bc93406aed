import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "5/8, 7/8 and Changing Meters"
    paragraphs: [
        "Meters of five and seven eighths group their eighths unevenly: 5/8 as 2+3 or 3+2, 7/8 as 2+2+3.",
        "Some music changes meter from measure to measure. Keep the eighth note steady and let the groups change."
    ]
    examples: [
        { caption: "5/8 as 3+2", gmn: "[ \\percussive \\meter<\"5/8\"> \\bpm<112> x/4. x/4 | x/8 x/8 x/8 x/4 ]" },
        { caption: "Changing meters", gmn: "[ \\percussive \\meter<\"3/4\"> \\bpm<112> x/4 x/4 x/4 | \\meter<\"7/8\"> x/4 x/4 x/4. ]" }
    ]
    listenFor: "Count the eighths: 1 2 1 2 3."
    nextUp: "Next you [tap|clap] back rhythms in uneven and changing meters."
}
