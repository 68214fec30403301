// Prints the entries java.util.Properties reads from a file, one a line,
// sorted by name: the name and the value as hexadecimal UTF-16 units,
// separated by a blank. The tests compile it once (javac) and run it as
// java -cp FOLDER PropertiesDump FILE.
import java.io.FileInputStream;
import java.io.InputStream;
import java.util.Properties;
import java.util.TreeSet;

public class PropertiesDump {
  static String hex(String text) {
    StringBuilder out = new StringBuilder();
    for (char c : text.toCharArray()) out.append(String.format("%04X", (int) c));
    return out.toString();
  }

  public static void main(String[] args) throws Exception {
    Properties properties = new Properties();
    try (InputStream in = new FileInputStream(args[0])) {
      properties.load(in);
    }
    for (String name : new TreeSet<>(properties.stringPropertyNames())) {
      System.out.println(hex(name) + " " + hex(properties.getProperty(name)));
    }
  }
}
