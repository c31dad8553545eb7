// Writes an LHA archive whose members are the given files, each compressed by jLHA's -lh1-
// encoder: java -cp /usr/share/java/jlha.jar MakeLh1.java OUT.lzh FILE...
import jp.gr.java_conf.dangan.util.lha.LhaHeader;
import jp.gr.java_conf.dangan.util.lha.LhaOutputStream;
import java.io.FileOutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Date;

// A fixed stamp (2000-01-01) keeps the archives the same from run to run.

public class MakeLh1 {
    public static void main(String[] args) throws Exception {
        try (LhaOutputStream out = new LhaOutputStream(new FileOutputStream(args[0]))) {
            for (int i = 1; i < args.length; ++i) {
                Path file = Paths.get(args[i]);
                LhaHeader header = new LhaHeader(file.getFileName().toString(), new Date(946684800000L));
                header.setCompressMethod("-lh1-");
                header.setHeaderLevel(1);
                out.putNextEntry(header);
                out.write(Files.readAllBytes(file));
                out.closeEntry();
            }
        }
    }
}
